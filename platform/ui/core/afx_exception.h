// The framework's file error: raised by the file classes for any failure other than reaching
// the end of a file, it ends the running command and is reported in a stop-icon box.
#pragma once

#include <string>

class CFileException {
 public:
  // notRegularFile: a FIFO, a device or a socket where a file was to be read.
  enum Cause { none, genericException, fileNotFound, badPath, accessDenied, endOfFile, hardIO, notRegularFile };

  CFileException(Cause cause, std::string fileName, int osError = 0)
      : m_cause(cause), m_strFileName(std::move(fileName)), m_lOsError(osError) {}

  // The text of the stop box that reports it.
  std::string GetErrorMessage() const {
    const char* what = "An unknown error occurred while accessing";
    switch (m_cause) {
      case fileNotFound: what = "was not found"; return m_strFileName + " " + what + ".";
      case badPath: what = "contains an invalid path"; return m_strFileName + " " + what + ".";
      case accessDenied: what = "Access to"; return std::string(what) + " " + m_strFileName + " was denied.";
      case endOfFile: what = "An attempt was made to access"; return std::string(what) + " " + m_strFileName + " past its end.";
      case hardIO: what = "A hardware I/O error was reported while accessing"; break;
      case notRegularFile: return m_strFileName + " is not a regular file.";
      default: break;
    }
    return std::string(what) + " " + m_strFileName + ".";
  }

  Cause m_cause;
  std::string m_strFileName;
  int m_lOsError;
};
