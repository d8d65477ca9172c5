// What a host finds when it scans ratebound.clap: the entry, its counting, the factory and the
// descriptor, the ports and the parameter, and nothing it does not offer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/clap/test_host.h"
#include "tests/clap/vst3_side.h"

namespace claphost {
namespace {

// Walks the built binary from the outside in, as a scanning host does: the raw entry, then the
// factory, then an instance and its extensions. The ClapEntry tests open the module and call init
// and deinit by hand, because the effect of those calls is what they examine; the later tests take
// the factory from an InitializedModule and stop at once if it is null. Where an Instance is used,
// it is declared after the module and the host, so it is destroyed before both.
TEST(ClapEntry, IsAStableVersionAndOffersOnlyThePluginFactoryAfterInit) {
  std::string error;
  auto module = ClapModule::open(builtClapPath(), &error);
  ASSERT_TRUE(module) << error;
  const clap::PluginEntry* entry = module->entry();
  EXPECT_EQ(entry->clap_version.major, 1u);
  EXPECT_EQ(entry->clap_version.minor, 2u);
  EXPECT_EQ(entry->clap_version.revision, 2u);

  // The same request is made on either side of init, so the change from null to non-null can only
  // come from init.
  EXPECT_EQ(entry->get_factory(clap::kPluginFactoryId), nullptr) << "offered before init";
  ASSERT_TRUE(entry->init(module->path().c_str()));
  EXPECT_NE(entry->get_factory(clap::kPluginFactoryId), nullptr);
  // Near misses of the real id are among these: one letter short, a suffix added, other case. A
  // prefix or case-blind comparison would let one of them through.
  for (const char* other : {"clap.preset-discovery-factory/2", "clap.preset-discovery-factory/draft-2",
                            "clap.plugin-state-converter-factory/1",
                            "clap.plugin-invalidation-factory/1", "clap.plugin-factory/2",
                            "clap.plugin-factor", "", "CLAP.PLUGIN-FACTORY"})
    EXPECT_EQ(entry->get_factory(other), nullptr) << other;
  EXPECT_EQ(entry->get_factory(nullptr), nullptr);
  // Balances the single init before the ClapModule destructor unloads the library.
  entry->deinit();
}

// Nested inits are counted and the factory goes with the last deinit; deinits beyond the inits
// leave nothing broken, so that the next init offers the factory again.
TEST(ClapEntry, CountsInitsAndSurvivesRepeatedDeinits) {
  std::string error;
  auto module = ClapModule::open(builtClapPath(), &error);
  ASSERT_TRUE(module) << error;
  const clap::PluginEntry* entry = module->entry();
  const char* path = module->path().c_str();
  ASSERT_TRUE(entry->init(path));
  ASSERT_TRUE(entry->init(path));
  // Takes the count from 2 to 1, so the factory has to stay.
  entry->deinit();
  EXPECT_NE(entry->get_factory(clap::kPluginFactoryId), nullptr) << "one init still outstanding";
  entry->deinit();
  EXPECT_EQ(entry->get_factory(clap::kPluginFactoryId), nullptr);
  // The count is already 0 here. A counter that simply went on down would reach -2 after these two
  // calls, and the next init would bring it only to -1; it has to stay at 0 so that one init is
  // again the first.
  entry->deinit();
  entry->deinit();
  EXPECT_EQ(entry->get_factory(clap::kPluginFactoryId), nullptr);
  ASSERT_TRUE(entry->init(path));
  EXPECT_NE(entry->get_factory(clap::kPluginFactoryId), nullptr)
      << "a deinit too many made the next init a nested one";
  // One deinit must be enough to withdraw the factory, which shows that the init above counted as
  // exactly one.
  entry->deinit();
  EXPECT_EQ(entry->get_factory(clap::kPluginFactoryId), nullptr);
}

// The mono plug-in first, as the only one was listed before the stereo one came beside it
// (tests/clap/clap_stereo_test.cpp).
TEST(ClapFactory, ListsTheMonoPluginFirstWithTheVst3ModulesNameVendorAndTheProjectVersion) {
  InitializedModule module;
  ASSERT_TRUE(module.factory()) << module.error;
  const clap::PluginFactory* f = module.factory();
  ASSERT_EQ(f->get_plugin_count(f), 2u);
  // With two plug-ins the valid indices are 0 and 1, so 2 is the first past the end; UINT32_MAX
  // would catch an index that is turned into a signed -1 before the range check.
  EXPECT_EQ(f->get_plugin_descriptor(f, 2), nullptr);
  EXPECT_EQ(f->get_plugin_descriptor(f, UINT32_MAX), nullptr);
  const clap::PluginDescriptor* d = f->get_plugin_descriptor(f, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->clap_version.major, 1u);
  EXPECT_STREQ(d->id, "example.kelvaris.ratebound");
  EXPECT_STREQ(d->name, "Quillstone slew-rate limiter example");
  EXPECT_STREQ(d->vendor, "Kelvaris");
  EXPECT_STREQ(d->version, RATEBOUND_VERSION);
  for (const char* text : {d->url, d->manual_url, d->support_url, d->description})
    EXPECT_NE(text, nullptr) << "optional texts are given, if only as \"\"";
  std::vector<std::string> features;
  // The list has no count and ends at a null pointer. Copying it into strings makes the comparison
  // below cover text, order and length together.
  for (const char* const* f2 = d->features; *f2; ++f2) features.push_back(*f2);
  EXPECT_EQ(features, (std::vector<std::string>{"audio-effect", "mono", "filter"}));

  // Compares the two built modules with each other, so a name or vendor changed in one format
  // alone fails here even if the literals above are changed with it.
  Vst3Side vst3;
  ASSERT_TRUE(vst3.ok()) << vst3.error;
  EXPECT_EQ(vst3.processorName(), d->name);
  EXPECT_EQ(vst3.vendor(), d->vendor);
}

TEST(ClapFactory, CreatesOnlyItsOwnPluginForAStableHostAndCallsNoHostUntilInit) {
  InitializedModule module;
  ASSERT_TRUE(module.factory()) << module.error;
  const clap::PluginFactory* f = module.factory();
  TestHost host;
  EXPECT_EQ(f->create_plugin(f, host.host(), "example.kelvaris.other"), nullptr);
  // The real id with a suffix: a comparison over the length of the known id alone would accept it.
  EXPECT_EQ(f->create_plugin(f, host.host(), "example.kelvaris.ratebound.x"), nullptr);
  EXPECT_EQ(f->create_plugin(f, host.host(), ""), nullptr);
  EXPECT_EQ(f->create_plugin(f, host.host(), nullptr), nullptr);
  EXPECT_EQ(f->create_plugin(f, nullptr, pluginId), nullptr);
  // A copy that differs from the working host in its version alone, so the refusal can have no
  // other cause, and the host itself stays usable for the creation below.
  clap::Host development = *host.host();
  development.clap_version = {0, 19, 0};
  EXPECT_EQ(f->create_plugin(f, &development, pluginId), nullptr);

  const clap::Plugin* plugin = f->create_plugin(f, host.host(), pluginId);
  ASSERT_NE(plugin, nullptr);
  // Compares pointers, not contents: the instance must refer to the factory's own descriptor.
  EXPECT_EQ(plugin->desc, f->get_plugin_descriptor(f, 0));
  EXPECT_TRUE(host.extensionsAsked.empty()) << "create_plugin must not call the host";
  ASSERT_TRUE(plugin->init(plugin));
  // Comparing the whole list requires exactly one query during init; a repeated or additional one
  // fails too.
  EXPECT_EQ(host.extensionsAsked, std::vector<std::string>{"clap.params"});
  EXPECT_EQ(host.otherCalls, 0);
  // This raw plug-in has no Instance to release it, and destroy runs code in the module, so it
  // must come before the module leaves scope.
  plugin->destroy(plugin);
}

TEST(ClapInstance, OffersPortsParamsAndStateOnly) {
  InitializedModule module;
  ASSERT_TRUE(module.factory()) << module.error;
  TestHost host;
  Instance instance(module.factory(), host);
  const clap::Plugin* p = instance.plugin();
  ASSERT_NE(p, nullptr);
  for (const char* id : {"clap.audio-ports", "clap.params", "clap.state"})
    EXPECT_NE(p->get_extension(p, id), nullptr) << id;
  for (const char* id :
       {"clap.note-ports", "clap.gui", "clap.render", "clap.state-context/2", "clap.latency",
        "clap.tail", "clap.audio-ports-config", "clap.audio-ports-activation/2",
        "clap.configurable-audio-ports/1", "clap.remote-controls/2", "clap.param-indication/4",
        "clap.params.", "clap.param", "", "clap.voice-info", "clap.thread-pool"})
    EXPECT_EQ(p->get_extension(p, id), nullptr) << id;
  EXPECT_EQ(p->get_extension(p, nullptr), nullptr);
}

TEST(ClapInstance, HasOneMonoMainInputAndOutputThatMayShareABuffer) {
  InitializedModule module;
  ASSERT_TRUE(module.factory()) << module.error;
  TestHost host;
  Instance instance(module.factory(), host);
  ASSERT_NE(instance.plugin(), nullptr);
  const clap::PluginAudioPorts* ports = instance.ports();
  for (bool isInput : {true, false}) {
    SCOPED_TRACE(isInput ? "input" : "output");
    ASSERT_EQ(ports->count(instance.plugin(), isInput), 1u);
    clap::AudioPortInfo info;
    // Fills the struct with a non-zero pattern, so that a field get forgets to write cannot pass
    // as the expected 0, as id and in_place_pair otherwise could.
    std::memset(&info, 0x5a, sizeof info);
    ASSERT_TRUE(ports->get(instance.plugin(), 0, isInput, &info));
    EXPECT_EQ(info.id, 0u);
    EXPECT_STREQ(info.name, isInput ? "Input" : "Output");
    EXPECT_EQ(info.flags, clap::kAudioPortIsMain) << "main, 32-bit only";
    EXPECT_EQ(info.channel_count, 1u);
    ASSERT_NE(info.port_type, nullptr);
    EXPECT_STREQ(info.port_type, "mono");
    // Input and output IDs are counted separately, so both ports can have ID 0, and 0 here names
    // the port on the other side.
    EXPECT_EQ(info.in_place_pair, 0u) << "the opposite port's ID";
    // Each refusal has one cause: first an index past the single port with a valid struct, then a
    // valid index with a null struct.
    EXPECT_FALSE(ports->get(instance.plugin(), 1, isInput, &info));
    EXPECT_FALSE(ports->get(instance.plugin(), 0, isInput, nullptr));
  }
}

TEST(ClapInstance, HasTheOneAutomatableMaxRateOnTheNormalizedScale) {
  InitializedModule module;
  ASSERT_TRUE(module.factory()) << module.error;
  TestHost host;
  Instance instance(module.factory(), host);
  ASSERT_NE(instance.plugin(), nullptr);
  const clap::PluginParams* params = instance.params();
  ASSERT_EQ(params->count(instance.plugin()), 1u);
  clap::ParamInfo info;
  std::memset(&info, 0x5a, sizeof info);
  ASSERT_TRUE(params->get_info(instance.plugin(), 0, &info));
  // Written as a literal, while the calls below use maxRateId, so that a changed constant does not
  // pass unnoticed.
  EXPECT_EQ(info.id, 0x409f3d73u);
  EXPECT_EQ(info.flags, clap::kParamIsAutomatable | clap::kParamIsModulatable);
  EXPECT_EQ(info.cookie, nullptr);
  EXPECT_STREQ(info.name, "Max rate");
  EXPECT_STREQ(info.module, "");
  EXPECT_EQ(info.min_value, 0.0);
  EXPECT_EQ(info.max_value, 1.0);
  EXPECT_EQ(info.default_value, 1.0);
  EXPECT_FALSE(params->get_info(instance.plugin(), 1, &info));
  EXPECT_FALSE(params->get_info(instance.plugin(), 0, nullptr));

  // Starts outside the 0..1 range, so a get_value that returns true without writing fails. Nothing
  // has set the parameter yet, so the value read must agree with default_value above.
  double value = -1.0;
  ASSERT_TRUE(params->get_value(instance.plugin(), maxRateId, &value));
  EXPECT_EQ(value, 1.0) << "the default, 10000 units per second";
  EXPECT_FALSE(params->get_value(instance.plugin(), maxRateId + 1, &value));
  EXPECT_FALSE(params->get_value(instance.plugin(), maxRateId, nullptr));
}

}  // namespace
}  // namespace claphost
