/*
 * Builds the expected bytes and text from the shipped files at each call, so another image or
 * helper changes the expected counts with it.
 */
#include "tests/windows/cli/qm520_expected.h"

#include <fstream>
#include <iterator>

#include "tests/windows/support/qmusb_module.h"

namespace qm520win {

std::vector<BYTE> ShippedImage() {
  // A file that does not open gives an empty vector; the tests that compare bytes check for that
  // first.
  std::ifstream in(ProgramFolder() + "QM520I2.iic", std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string PassEnd(const char* text, std::size_t count, const char* unit) {
  // With "Done writing...", 128 and "bytes" this gives "Done writing... 100% 128/128 bytes".
  return std::string(text) + " 100% " + std::to_string(count) + "/" + std::to_string(count) + " " + unit + "\n";
}

std::size_t HelperLines() {
  std::ifstream in(ProgramFolder() + "Vend_Ax.hex");
  std::size_t lines = 0;
  // A blank line adds 0.
  for (std::string line; std::getline(in, line);) lines += !line.empty();
  return lines;
}

std::string VerifiedUpdateText() {
  const std::size_t bytes = ShippedImage().size();
  return PassEnd("Vend_Ax loaded...", HelperLines(), "records") +
         PassEnd("Done writing...", bytes, "bytes") +
         // The body compared before the boot marker, the verify pass read back byte 0 alone.
         PassEnd("Device Verified...", bytes, "bytes (body compared before the boot marker)") + "INFORMATION: Turn off device and unplug usb cable.\n";
}

}  // namespace qm520win
