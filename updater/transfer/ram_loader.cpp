// The first pass: holds the chip's CPU, loads the helper firmware's data records into its RAM
// (one request per record, or merged into larger writes for qm520), and lets the CPU run it.
#include "platform/ui/file/afx_file.h"
#include "updater/transfer/device_requests.h"
#include "updater/transfer/driver_link.h"
#include "updater/transfer/firmware_transfer.h"
#include "updater/transfer/intel_hex_record.h"
#include "updater/transfer/pass_ends.h"
#include "updater/transfer/program_folder.h"
#include "updater/transfer/ram_writes.h"

namespace {

constexpr char kNotLoaded[] = "The helper firmware was not loaded.";

PassOutcome LoadHelper(UpdateView& view, const std::string& folder, bool merge) {
  const std::string path = folder + kHelperFirmwareFile;
  view.SetStatusText("Loading Vend_Ax.hex...");

  CStdioFile file;
  CFileException openError(CFileException::none, path);
  if (!file.Open(path.c_str(), CFile::modeRead | CFile::shareExclusive | CFile::typeText, &openError)) {
    view.ShowErrorMessage(openError.m_cause == CFileException::notRegularFile
                              ? NotRegularFileMessage(kHelperFirmwareFile, path, kNotLoaded)
                              : "Could not find Vend_Ax file!!!");
    return PassEnds(UpdatePass::LoadHelper, PassEnd::FileProblem);
  }
  DriverLink link;
  if (!link.Open()) {
    view.ShowErrorMessage(link.OpenFailureText());
    return LinkNotOpened(UpdatePass::LoadHelper, link);
  }
  // The load goes on past a failed request, as before; the first one is what the pass tells.
  std::optional<PassOutcome> failed;
  const auto noteFailure = [&failed](std::optional<std::uint32_t> at) {
    if (!failed) failed = RequestFailed(UpdatePass::LoadHelper, at);
  };
  if (!ResetCpu(view, 1)) noteFailure(std::nullopt);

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
    if (merge) {
      // The progress still counts records: each write steps it by the records that ended in it.
      RamWriteMerger writes([&view, &noteFailure](const RamWrite& write) {
        if (!write.data.empty() &&
            !SendRamDownload(write.address, write.data.data(), static_cast<DWORD>(write.data.size()))) {
          noteFailure(write.address);
        }
        for (int i = 0; i < write.records; ++i) view.StepProgress();
      });
      load = ScanHexRecords(nextLine, [&writes](const HexRecord& record) {
        writes.Add(record.address, record.data.data(), record.length);
      });
      writes.Finish();
    } else {
      load = ScanHexRecords(nextLine, [&view, &noteFailure](const HexRecord& record) {
        view.StepProgress();
        // A record that fails to load neither stops the pass nor shows anything.
        if (!SendRamDownload(record.address, record.data.data(), record.length)) noteFailure(record.address);
      });
    }
  }

  // The CPU is released on every way out of the load, so a faulty file never leaves the chip
  // held; with nothing loaded it runs what its RAM held before.
  if (!ResetCpu(view, 0)) noteFailure(std::nullopt);
  link.Close();
  if (load.error) {
    file.Close();
    view.ShowErrorMessage(DescribeHexLineError(kHelperFirmwareFile, *load.error) + "\n" + kNotLoaded);
    return PassEnds(UpdatePass::LoadHelper, PassEnd::FileProblem);
  }
  view.SetStatusText("Vend_Ax loaded...");
  file.Close();
  if (!failed) return PassEnds(UpdatePass::LoadHelper, PassEnd::Done);
  failed->wentOn = true;
  return *failed;
}

}  // namespace

bool ResetCpu(UpdateView& view, BYTE hold) {
  const bool sent = SendCpuControl(hold);
  // The box must not take the request's error from whoever reads it next.
  const DWORD error = GetLastError();
  if (!g_bLastResult) view.ShowErrorMessage("Could not reset CPU!!!");
  SetLastError(error);
  return sent;
}

PassOutcome DownloadVendAx(UpdateView& view) {
  if (const auto folder = ProgramFolderOrRefuse(view)) return DownloadVendAx(view, *folder);
  return PassEnds(UpdatePass::LoadHelper, PassEnd::FileProblem);
}

PassOutcome DownloadVendAx(UpdateView& view, const std::string& folder, const TransferShape& shape) {
  return RunPass(view, UpdatePass::LoadHelper, [&] { return LoadHelper(view, folder, shape.mergeRamRecords); });
}
