// The files an update sends, checked before anything is sent: found (the updater's own files by
// default), readable regular files, the helper firmware a HEX file the loader loads whole, the
// image 1 to 65535 bytes, read as an EEPROM image (its fault is the caller's to judge). The
// passes read their files by name from one folder, so checked copies go into a private
// temporary folder under those names, and the passes run on that.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm520cli {

// The option that loads a helper file whose checksums do not match.
inline constexpr const char* kForceHelperChecksumOption = "--force-helper-checksum";
// The option that writes an image that enumerates with ids the id table does not hold.
inline constexpr const char* kForceIdsOption = "--force-ids";

// A shipped file: beside the running program first, then in <its folder>/../lib/qm520/ (where
// an install keeps the updater and its files; Windows installs them beside the program, and
// only there is looked). Nothing when neither holds it.
std::optional<std::string> FindShippedFile(const std::string& programFolder, const char* fileName);

// A private folder (mkdtemp) removed with everything in it when the object ends.
class StagingFolder {
 public:
  StagingFolder() = default;
  ~StagingFolder();
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  // Creates the folder; false with the reason in error.
  bool Create(std::string& error);
  // The folder with its trailing separator, as the passes take it.
  std::string Prefix() const { return path_ + "/"; }

 private:
  std::string path_;
};

struct StagedFiles {
  std::string helperSource;  // the files as the user named them, or as they were found
  std::string imageSource;
  std::uint64_t imageBytes = 0;
  // The helper's first record with a wrong or missing checksum, when forced past it.
  std::optional<std::string> helperChecksumFault;
  // The image's first structural fault as an EEPROM image (fx2image), when it has one.
  std::optional<std::string> imageFault;
};

// Reads a regular file, at most limit bytes of it; the reason when it cannot.
std::optional<std::string> ReadWholeFile(const std::string& path, std::vector<char>& content,
                                         std::size_t limit = static_cast<std::size_t>(-1));

// Finds (when not given), checks and copies the helper firmware and the image into folder under
// the passes' names. Returns the one-line reason when a file is missing, unreadable or faulty.
// A helper record whose checksum does not match is such a fault, unless forceHelperChecksum:
// then it is kept in staged.helperChecksumFault and the file is loaded as the loader reads it.
std::optional<std::string> StageUpdateFiles(const std::optional<std::string>& helper,
                                            const std::optional<std::string>& image,
                                            const std::string& programFolder,
                                            const StagingFolder& folder, StagedFiles& staged,
                                            bool forceHelperChecksum = false);

}  // namespace qm520cli
