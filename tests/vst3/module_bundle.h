// The built bundle on disk, as the end-to-end tests reach it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "host/module_loader.h"

namespace moduletest {

// The bundle this build made, or another one laid out the same way that RATEBOUND_TEST_BUNDLE
// names: the release runs these tests on its stripped bundles.
inline const std::string bundleDir = [] {
  const char* other = std::getenv("RATEBOUND_TEST_BUNDLE");
  return std::string(other && *other ? other : RATEBOUND_BUNDLE_DIR);
}();

// The module file where a host of this platform expects it inside the bundle.
#if defined(_WIN32)
inline std::string bundleBinary() { return bundleDir + "\\Contents\\x86_64-win\\ratebound.vst3"; }
#else
// Named after the target processor, as hosts name it after theirs: x86_64-linux, aarch64-linux.
inline const std::string platformFolder = "/Contents/" RATEBOUND_PLATFORM_FOLDER;
inline std::string bundleBinary() { return bundleDir + platformFolder + "/" RATEBOUND_MODULE_FILE; }
#endif

// Tests that share one load of the bundle: entry, factory, and exit when the suite ends.
class LoadedBundle : public ::testing::Test {
 protected:
  // A bundle that does not load fails every test of the suite, rather than a failure in the
  // suite's set-up, which GoogleTest reports by skipping its tests.
  static void SetUpTestSuite() { module_ = loader::LoadedModule::open(bundleDir, &error_); }
  static void TearDownTestSuite() { module_.reset(); }
  void SetUp() override { ASSERT_TRUE(module_) << error_; }

  static vst3::IPluginFactory3* factory() { return module_->factory(); }

  static inline std::unique_ptr<loader::LoadedModule> module_;
  static inline std::string error_;
};

}  // namespace moduletest
