// A private folder per test, removed with its files when the test ends.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

// What a test puts where a regular file is expected: a FIFO that no writer ever opens (an open
// that waited for one would hang the test), or a link to the endless zeros of /dev/zero.
enum class NotRegular { Fifo, LinkToDevZero };

inline const char* NameOf(NotRegular kind) { return kind == NotRegular::Fifo ? "FIFO" : "/dev/zero"; }

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = testing::TempDir() + "qm520-transfer-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder as the passes take it: with its trailing separator.
  std::string Prefix() const { return path_.string() + "/"; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(path_ / name, std::ios::binary) << text;
  }
  void Write(const std::string& name, const std::vector<unsigned char>& bytes) const {
    std::ofstream out(path_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Puts kind at name, in place of whatever stood there; false when it cannot.
  bool Put(const std::string& name, NotRegular kind) const {
    std::error_code error;
    std::filesystem::remove(path_ / name, error);
    if (kind == NotRegular::Fifo) return mkfifo(File(name).c_str(), 0600) == 0;
    std::filesystem::create_symlink("/dev/zero", path_ / name, error);
    return !error;
  }

 private:
  std::filesystem::path path_;
};
