/*
 * Prepares a pass that works from the image file, and words the messages about that file.
 * StartImagePass opens the file, checks its length and only then takes the link, so an unusable
 * image never occupies the controller. An empty result lets the pass go on; otherwise the error
 * has already been shown and the outcome is the pass's end.
 */
#include "updater/transfer/eeprom_image.h"

#include "updater/transfer/firmware_transfer.h"
#include "updater/transfer/pass_ends.h"
#include "updater/transfer/program_folder.h"

bool OpenImage(CFile& image, const std::string& path, CFileException* error) {
  // Exclusive sharing keeps others from changing the image while it is open.
  return image.Open(path.c_str(), CFile::modeRead | CFile::shareExclusive | CFile::typeBinary, error);
}

std::string MismatchMessage(unsigned at) {
  return "Byte: " + std::to_string(at % kEepromChunkSize) + " at line#: " + std::to_string(at / kEepromChunkSize) +
         " are not the same";
}

std::string ImageTooLongMessage(std::uint64_t length, const char* consequence) {
  return std::string(kImageFile) + " has " + std::to_string(length) +
         " bytes; an EEPROM image has at most " + std::to_string(kMaxImageLength) + ".\n" +
         consequence;
}

std::optional<PassOutcome> StartImagePass(UpdateView& view, UpdatePass pass, const std::string& path,
                                          const char* openFailure, const char* refusalConsequence, CFile& image,
                                          DriverLink& link, std::uint64_t& length) {
  CFileException openError(CFileException::none, path);
  if (!OpenImage(image, path, &openError)) {
    view.ShowErrorMessage(openError.m_cause == CFileException::notRegularFile
                              ? NotRegularFileMessage(kImageFile, path, refusalConsequence)
                              : std::string(openFailure));
    return PassEnds(pass, PassEnd::FileProblem);
  }
  length = image.GetLength();
  if (length > kMaxImageLength) {
    // Closed before the box, which may stay up for long, so the file is not held meanwhile.
    image.Close();
    view.ShowErrorMessage(ImageTooLongMessage(length, refusalConsequence));
    return PassEnds(pass, PassEnd::FileProblem);
  }
  if (!link.Open()) {
    view.ShowErrorMessage(link.OpenFailureText());
    return LinkNotOpened(pass, link);
  }
  // The bar counts bytes and moves one chunk per step.
  view.SetProgressRange(0, static_cast<short>(length));
  view.SetProgressStep(kEepromChunkSize);
  view.SetProgressPos(0);
  return std::nullopt;
}
