// The firmware update passes: load the helper firmware into the chip's RAM, write the image into
// the EEPROM, read it back and compare. They reach the window only through an UpdateView.
// File errors other than the end of a file are raised as CFileException and end the command.
#pragma once

#include <string>

#include "platform/win32/win32.h"
#include "updater/transfer/update_view.h"

inline constexpr char kHelperFirmwareFile[] = "Vend_Ax.hex";
inline constexpr char kImageFile[] = "QM520I2.iic";

// The low byte of every request's result in the updater.
extern BYTE g_bLastResult;

// The path of a file that ships beside the running program.
std::string ProgramFolderFile(const char* fileName);

// Holds (1) or releases (0) the chip's CPU on the open link; shows "Could not reset CPU!!!" on
// failure. Returns whether the request succeeded.
bool ResetCpu(UpdateView& view, BYTE hold);

void DownloadVendAx(UpdateView& view);
void WriteEeprom(UpdateView& view);
void VerifyEeprom(UpdateView& view);

// The three passes in order, each whatever the previous one did, then the closing notice.
void RunUpdateSequence(UpdateView& view);
