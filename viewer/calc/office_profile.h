#pragma once
#include <string>

// The private profile that a new office starts with. Documents are opened without lock files,
// so that nothing is written beside a template (whose folder may be shared or read-only).
//
// A fresh profile also makes the office do work at its start that no report needs: it runs its
// graphics checks as on the first start of a new version, starts a second time after
// registering its extensions for a build it has not seen, and looks for a Java runtime. The
// profile names the installation's version and build as the ones run before and turns Java
// off, which spares all three. A fact of the installation that cannot be read only costs that
// time again.
//
// `officeProgramFolder` is the installation's program folder. False when the profile could not
// be written.
bool WriteOfficeProfile(const std::string& profileFolder, const std::string& officeProgramFolder);

