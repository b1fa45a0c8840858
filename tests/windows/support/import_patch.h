// Points one import of a loaded module at another function for the lifetime of the object:
// the module's calls through its import address table go to the replacement, everyone
// else's calls are untouched. The module must stay loaded while the patch lives.
#pragma once

#include <windows.h>

namespace qm520win {

class ImportPatch {
 public:
  // Patches module's import of function (by name) from dll (matched case-insensitively).
  // Applied() tells whether the module imports it.
  ImportPatch(HMODULE module, const char* dll, const char* function, void* replacement);
  ~ImportPatch();
  ImportPatch(const ImportPatch&) = delete;
  ImportPatch& operator=(const ImportPatch&) = delete;

  bool Applied() const { return slot_ != nullptr; }
  // What the slot held before: the function the module would have called.
  void* Original() const { return original_; }

 private:
  void** slot_ = nullptr;
  void* original_ = nullptr;
};

// The import address table slot through which module calls dll's function, or null.
void** FindImportSlot(HMODULE module, const char* dll, const char* function);

}  // namespace qm520win
