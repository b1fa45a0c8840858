// A dialog template as data, encoded as the dialog manager reads it: an extended template
// (DLGTEMPLATEEX) with its items, as the resource compiler would write it, for
// DialogBoxIndirectParam.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui/common/afx_resources.h"

// The template image as 16-bit words; the vector's storage is aligned for the DWORDs inside.
std::vector<std::uint16_t> AfxEncodeDialogTemplate(const AfxDialogTemplate& dialogTemplate);
