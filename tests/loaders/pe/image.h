// A minimal loader of Windows ARM64 DLLs for tests, run on AArch64 Linux: it maps the image at an
// address of its own choosing (never the preferred base), applies the base relocations, binds
// every import by name to a stand-in of stand_ins.h, sets up the image's thread-local block,
// runs the TLS callbacks and the entry point as Windows does for a process attach, and finds
// exports by name. It handles what our plug-in modules use and refuses everything else with a
// one-line reason, so a module that starts to need more fails its tests instead of being run
// half loaded.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

namespace pe {

class Image {
 public:
  // Null with a one-line reason in *error when the file cannot be read, is not an ARM64 DLL,
  // holds something this loader does not handle (delay-load imports, an import by ordinal or
  // without a stand-in, a relocation type other than DIR64, no relocations at all, forwarded
  // exports), or its entry point refuses the process attach.
  static std::unique_ptr<Image> load(const std::string& path, std::string* error);
  ~Image();  // entry point and TLS callbacks for the process detach, then unmapped
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // An exported function, reached through a stub that gives the call this thread's block in
  // x18 as Windows does, or an exported variable's own address; null when not exported.
  void* symbol(const char* name) const;
  // The export's own address in the image, stub or not.
  void* exportAddress(const char* name) const;

  std::vector<std::string> exportNames() const;  // sorted
  // Every import as "library!name", the library in lower case, sorted.
  const std::vector<std::string>& importNames() const { return imports_; }
  // The DLL's path in Windows form, as GetModuleFileName reports it: the absolute Linux path
  // on drive Z:, with backslashes (as wine shows the file system).
  const std::string& windowsPath() const { return windowsPath_; }
  const uint8_t* base() const { return mapping_; }  // the HMODULE
  bool contains(const void* address) const;
  uint32_t sectionProtection(const void* address) const;  // the PAGE_* value, 0 outside

  // The loaded image whose mapping holds the address, or null: what GetModuleHandleEx answers.
  static const Image* containing(const void* address);
  // Changes the protection of pages inside a loaded image (VirtualProtect): false outside.
  static bool protect(const void* address, size_t size, uint32_t pageProtection,
                      uint32_t* previous);

  // Calls a function of the image, with this thread's block in x18, as the system calls an
  // entry point: three register arguments, the 64-bit result.
  static uint64_t callIn(const void* function, uint64_t a0, uint64_t a1, uint64_t a2);

 private:
  Image() = default;
  std::string loadMapped(const std::string& path);  // empty, or why not
  void runAttachCallbacks(uint32_t reason);
  std::string windowsPath_;
  uint8_t* mapping_ = nullptr;
  size_t mappingSize_ = 0;
  uint8_t* stubs_ = nullptr;  // the stubs of imports and exported functions
  size_t stubsSize_ = 0;
  size_t stubCount_ = 0;
  struct Export {
    std::string name;
    uint8_t* address;
    uint8_t* stub;  // for functions, else null
  };
  std::vector<Export> exports_;
  std::vector<std::string> imports_;
  struct Section {
    uint32_t rva, size, protection;
  };
  std::vector<Section> sections_;
  uint8_t* entryPoint_ = nullptr;
  std::vector<uint8_t*> tlsCallbacks_;
  int tlsIndex_ = -1;
  bool attached_ = false;
};

// The thread block (TEB) of the calling thread, made on first use: what x18 holds while the
// image's code runs. Windows' layout at the offsets the C runtime reads: NT_TIB (StackBase at 8,
// StackLimit at 16, Self at 48), the thread-local storage array at 0x58, the last error at 0x68.
void* currentThreadBlock();
uint32_t& lastError();  // the calling thread's, in its block

}  // namespace pe
