// Where the program's help file is: beside the program, named after it.
#pragma once

#include <string>

// The program's path with its extension replaced by ".HLP".
std::string AfxHelpFilePath();
