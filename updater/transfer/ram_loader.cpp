// The first pass: holds the chip's CPU, loads the helper firmware's data records into its RAM
// one request per record, and lets the CPU run it.
#include "platform/ui/file/afx_file.h"
#include "updater/transfer/device_requests.h"
#include "updater/transfer/driver_link.h"
#include "updater/transfer/firmware_transfer.h"
#include "updater/transfer/intel_hex_record.h"
#include "updater/transfer/program_folder.h"

namespace {
constexpr char kNotLoaded[] = "The helper firmware was not loaded.";
}  // namespace

bool ResetCpu(UpdateView& view, BYTE hold) {
  const bool sent = SendCpuControl(hold);
  if (!g_bLastResult) view.ShowErrorMessage("Could not reset CPU!!!");
  return sent;
}

void DownloadVendAx(UpdateView& view) {
  if (const auto folder = ProgramFolderOrRefuse(view)) DownloadVendAx(view, *folder);
}

void DownloadVendAx(UpdateView& view, const std::string& folder) {
  const std::string path = folder + kHelperFirmwareFile;
  view.SetStatusText("Loading Vend_Ax.hex...");

  CStdioFile file;
  CFileException openError(CFileException::none, path);
  if (!file.Open(path.c_str(), CFile::modeRead | CFile::shareExclusive | CFile::typeText, &openError)) {
    view.ShowErrorMessage(openError.m_cause == CFileException::notRegularFile
                              ? NotRegularFileMessage(kHelperFirmwareFile, path, kNotLoaded)
                              : "Could not find Vend_Ax file!!!");
    return;
  }
  DriverLink link;
  if (!link.Open()) {
    view.ShowErrorMessage(link.OpenFailureText());
    return;
  }
  ResetCpu(view, 1);

  const HexLineSource nextLine = [&file](std::string& line) {
    return file.ReadString(line, kHexLineReadLimit);
  };
  // The whole file is read and checked before the first record is sent, so a faulty or
  // incomplete file loads nothing.
  const HexScan count = ScanHexRecords(nextLine);
  HexScan load = count;
  if (!count.error) {
    file.SeekToBegin();
    view.SetProgressRange(0, static_cast<short>(count.lines));
    view.SetProgressStep(1);
    view.SetProgressPos(1);
    load = ScanHexRecords(nextLine, [&view](const HexRecord& record) {
      view.StepProgress();
      // A record that fails to load neither stops the pass nor shows anything.
      SendRamDownload(record.address, record.data.data(), record.length);
    });
  }

  // The CPU is released on every way out of the load, so a faulty file never leaves the chip
  // held; with nothing loaded it runs what its RAM held before.
  ResetCpu(view, 0);
  link.Close();
  if (load.error) {
    file.Close();
    view.ShowErrorMessage(DescribeHexLineError(kHelperFirmwareFile, *load.error) + "\n" + kNotLoaded);
    return;
  }
  view.SetStatusText("Vend_Ax loaded...");
  file.Close();
}
