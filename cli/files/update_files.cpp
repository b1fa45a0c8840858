#include "cli/files/update_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/files/helper_checksums.h"
#include "cli/files/helper_file_check.h"
#include "cli/system/system_calls.h"
#include "fx2image/boot_image_layout.h"
#include "platform/paths/utf8_paths.h"
#include "updater/transfer/eeprom_image.h"
#include "updater/transfer/firmware_transfer.h"

namespace qm520cli {

namespace fs = std::filesystem;

namespace {

// Paths are UTF-8 text (see platform/paths), turned into the system's own form here.
using qmpaths::PathFromUtf8;
using qmpaths::Utf8FromPath;

bool IsRegularFile(const fs::path& path) {
  std::error_code ignored;
  return fs::is_regular_file(path, ignored);
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& path, std::vector<char>& content, std::size_t limit) {
  if (qmpaths::PathTooLong(path)) return qmpaths::PathTooLongMessage(path);
  std::error_code code;
  const fs::file_status status = fs::status(PathFromUtf8(path), code);
  if (code || !fs::exists(status)) return path + ": no such file";
  if (!fs::is_regular_file(status)) return path + ": not a regular file";
  std::ifstream in(PathFromUtf8(path), std::ios::binary);
  if (!in) return path + ": cannot be read: " + std::strerror(errno);
  content.clear();
  char block[65536];
  while (content.size() < limit && in.read(block, sizeof block).gcount() > 0) {
    const auto count = static_cast<std::size_t>(in.gcount());
    content.insert(content.end(), block, block + std::min(count, limit - content.size()));
  }
  if (in.bad()) return path + ": cannot be read: " + std::strerror(errno);
  return std::nullopt;
}

namespace {

std::optional<std::string> WriteCopy(const std::string& path, const std::vector<char>& content) {
  if (qmpaths::PathTooLong(path)) return qmpaths::PathTooLongMessage(path);
  std::ofstream out(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out.flush()) return path + ": cannot write the checked copy: " + std::strerror(errno);
  return std::nullopt;
}

std::optional<std::string> Locate(const std::optional<std::string>& given, const std::string& programFolder,
                                  const char* fileName, const char* what, std::string& path) {
  if (given) {
    path = *given;
    return std::nullopt;
  }
  const auto found = FindShippedFile(programFolder, fileName);
  if (!found) {
#ifdef _WIN32
    std::string message = std::string("no ") + what + " given and no " + fileName + " beside qm520.exe in " + programFolder;
#else
    std::string message = std::string("no ") + what + " given and no " + fileName + " beside qm520 or in " +
                          Utf8FromPath((PathFromUtf8(programFolder) / ".." / "lib" / "qm520").lexically_normal());
#endif
    // The packages carry no controller image (the build's sample runs only on the emulated
    // controller), so the usual cause is an image that was never put there.
    if (std::string_view(fileName) == kImageFile) {
      message += "; the packages ship no controller image: give the one from the controller's maker with "
                 "--image FILE";
    }
    return message;
  }
  path = *found;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> FindShippedFile(const std::string& programFolder, const char* fileName) {
  const fs::path folder = PathFromUtf8(programFolder);
#ifdef _WIN32
  // Windows installs the files beside the program, and has no lib folder.
  for (const fs::path& candidate : {folder / fileName}) {
#else
  for (const fs::path& candidate : {folder / fileName, folder / ".." / "lib" / "qm520" / fileName}) {
#endif
    if (IsRegularFile(candidate)) return Utf8FromPath(candidate.lexically_normal());
  }
  return std::nullopt;
}

StagingFolder::~StagingFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  fs::remove_all(PathFromUtf8(path_), ignored);
}

bool StagingFolder::Create(std::string& error) { return CreatePrivateFolder(path_, error); }

std::optional<std::string> StageUpdateFiles(const std::optional<std::string>& helper,
                                            const std::optional<std::string>& image,
                                            const std::string& programFolder,
                                            const StagingFolder& folder, StagedFiles& staged,
                                            bool forceHelperChecksum) {
  if (auto error = Locate(helper, programFolder, kHelperFirmwareFile, "--helper", staged.helperSource)) return error;
  if (auto error = Locate(image, programFolder, kImageFile, "--image", staged.imageSource)) return error;

  std::vector<char> content;
  if (auto error = ReadWholeFile(staged.helperSource, content)) return error;
  const std::string_view helperText(content.data(), content.size());
  if (auto error = CheckHelperLineEnds(helperText, staged.helperSource)) return error;
  if (auto fault = CheckHelperChecksums(helperText, staged.helperSource)) {
    if (!forceHelperChecksum) return *fault + "; " + kForceHelperChecksumOption + " loads it anyway";
    staged.helperChecksumFault = fault;
  }
  const std::string helperCopy = folder.Prefix() + kHelperFirmwareFile;
  if (auto error = WriteCopy(helperCopy, content)) return error;
  if (auto error = CheckHelperFile(helperCopy, staged.helperSource)) return error;

  // One byte past the limit is enough to refuse an image, however long it is.
  if (auto error = ReadWholeFile(staged.imageSource, content, kMaxImageLength + 1)) return error;
  if (content.size() > kMaxImageLength) {
    std::error_code ignored;
    return staged.imageSource + ": " + std::to_string(fs::file_size(PathFromUtf8(staged.imageSource), ignored)) +
           " bytes; an EEPROM image has at most " + std::to_string(kMaxImageLength);
  }
  // The passes would take an empty image for a written and verified one.
  if (content.empty()) return staged.imageSource + ": empty; an EEPROM image has 1 to " + std::to_string(kMaxImageLength) + " bytes";
  staged.imageBytes = content.size();
  const fx2image::ImageLayout layout =
      fx2image::ReadImageLayout(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
  if (layout.fault) staged.imageFault = fx2image::DescribeFault(layout);
  return WriteCopy(folder.Prefix() + kImageFile, content);
}

}  // namespace qm520cli
