// Automatic DOS names for files whose own names do not fit the archive
// (-r and --dos-names): 8.3, upper case, with a numeric tail (~1, ~2 ...)
// as Windows makes its short names, so a user recognises them.
#pragma once

#include <set>
#include <string>

namespace morva_make {

// Whether 'name' is already a DOS name: 1 to 8 characters, optionally a
// dot and 1 to 3 more, none of them a space, a control byte, a byte above
// 7Fh or one of "*+,/:;<=>?[\]|, and not a device name (CON, AUX.C, COM1.LOG ...).
bool fits_dos_name(const std::string& name);

// The first name of the form BASE~N.EXT (N from 1) made from 'name' that
// 'taken' does not hold. 'taken' holds names upper-cased, as the stub
// compares them.
std::string make_dos_name(const std::string& name, const std::set<std::string>& taken);

}  // namespace morva_make
