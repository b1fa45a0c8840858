#include "updater/transfer/eeprom_image.h"

#include "updater/transfer/firmware_transfer.h"
#include "updater/transfer/program_folder.h"

bool OpenImage(CFile& image, const std::string& path, CFileException* error) {
  return image.Open(path.c_str(), CFile::modeRead | CFile::shareExclusive | CFile::typeBinary, error);
}

std::string ImageTooLongMessage(std::uint64_t length, const char* consequence) {
  return std::string(kImageFile) + " has " + std::to_string(length) +
         " bytes; an EEPROM image has at most " + std::to_string(kMaxImageLength) + ".\n" +
         consequence;
}

bool StartImagePass(UpdateView& view, const std::string& path, const char* openFailure,
                    const char* refusalConsequence, CFile& image, DriverLink& link,
                    std::uint64_t& length) {
  CFileException openError(CFileException::none, path);
  if (!OpenImage(image, path, &openError)) {
    view.ShowErrorMessage(openError.m_cause == CFileException::notRegularFile
                              ? NotRegularFileMessage(kImageFile, path, refusalConsequence)
                              : std::string(openFailure));
    return false;
  }
  length = image.GetLength();
  if (length > kMaxImageLength) {
    image.Close();
    view.ShowErrorMessage(ImageTooLongMessage(length, refusalConsequence));
    return false;
  }
  if (!link.Open()) {
    view.ShowErrorMessage(link.OpenFailureText());
    return false;
  }
  view.SetProgressRange(0, static_cast<short>(length));
  view.SetProgressStep(kEepromChunkSize);
  view.SetProgressPos(0);
  return true;
}
