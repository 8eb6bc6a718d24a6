/*
 * Writes the private profile folder that a new office starts from. It holds a configuration file
 * that turns document locking off and, when the installation's version can be read, records that
 * version as the last one run. It also holds a Java settings file named for this platform that
 * turns Java off, and, when the installation names one, its build id under extensions. Each fact
 * comes from the installation's program folder. Only failing to create the folders or the two
 * settings files makes the whole write fail.
 */
#include "viewer/calc/office_profile.h"

#include <fstream>
#include <iterator>
#include <string_view>

#include <rtl/bootstrap.hxx>
#include <rtl/ustring.hxx>

#include "platform/files.h"
#include "viewer/calc/uno_text.h"

namespace {

// Each item fuses one setting into the office's configuration. The optional version item goes
// between this head and the tail, which closes the items element.
constexpr char kSettingsHead[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="UseLocking" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="UseDocumentOOoLockFile" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="UseDocumentSystemFileLocking" oor:op="fuse"><value>false</value></prop></item>
)";
constexpr char kSettingsTail[] = "</oor:items>\n";

constexpr char kJavaOff[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<java xmlns="http://openoffice.org/2004/java/framework/1.0" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<enabled xsi:nil="false">false</enabled>
</java>
)";

// The version ("7.4") that the installation's configuration data gives the product; empty
// when it holds none.
std::string SetupVersion(const std::string& officeProgramFolder) {
  // The whole file is read into memory. A missing or unreadable file gives an empty string, so the
  // search below finds nothing and the version is empty.
  std::ifstream in(officeProgramFolder + "/../share/registry/main.xcd", std::ios::binary);
  const std::string xcd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string_view prop = R"(<prop oor:name="ooSetupVersion">)", open = "<value>", close = "</value>";
  const auto at = xcd.find(prop);
  if (at == std::string::npos) return {};
  const auto begin = xcd.find(open, at);
  // When the opening tag is missing, end stays npos, so the single check below covers both a
  // missing opening tag and a missing closing tag.
  const auto end = begin == std::string::npos ? begin : xcd.find(close, begin);
  if (end == std::string::npos) return {};
  std::string version = xcd.substr(begin + open.size(), end - begin - open.size());
  // Only digits and dots are accepted, so nothing taken from the file can change the XML it is
  // pasted into. An empty value counts as no version.
  if (version.empty() || version.find_first_not_of("0123456789.") != std::string::npos) return {};
  return version;
}

// The build the installation names in its version file, as the office compares it with the
// one its profile's extensions were registered for.
std::string BuildId(const std::string& officeProgramFolder) {
  rtl::Bootstrap versionFile(uno_text::FileUrl(officeProgramFolder + "/versionrc"));
  rtl::OUString id;
  // getFrom is false when versionrc lacks a buildid key or cannot be read. The result is then
  // empty and the build id file is skipped.
  if (!versionFile.getFrom("buildid", id)) return {};
  return uno_text::Utf8(id);
}

// What the office's Java settings file is called on this system ("Linux_X86_64").
std::string JavaSettingsName() {
  rtl::OUString platform("${_OS}_${_ARCH}");
  // Replaces the two macros with the running platform's bootstrap values; for example, a 64-bit
  // x86 Linux gives Linux_X86_64.
  rtl::Bootstrap::expandMacros(platform);
  return "javasettings_" + uno_text::Utf8(platform) + ".xml";
}

}  // namespace

bool WriteOfficeProfile(const std::string& profileFolder, const std::string& officeProgramFolder) {
  const std::string user = profileFolder + "/user";
  // config sits one level below user, so CreateDirectories also makes user itself, which
  // extensions then needs.
  if (platform::CreateDirectories(user + "/config") != 0 || platform::CreateDirectory(user + "/extensions") != 0) {
    return false;
  }
  std::string settings = kSettingsHead;
  if (const std::string version = SetupVersion(officeProgramFolder); !version.empty()) {
    settings += R"(<item oor:path="/org.openoffice.Setup/Product"><prop oor:name="ooSetupLastVersion" oor:op="fuse"><value>)" +
                version + "</value></prop></item>\n";
  }
  settings += kSettingsTail;
  if (platform::WriteFileAtomically(user + "/registrymodifications.xcu", settings) != 0 ||
      platform::WriteFileAtomically(user + "/config/" + JavaSettingsName(), kJavaOff) != 0) {
    return false;
  }
  const std::string buildId = BuildId(officeProgramFolder);
  // A build id that cannot be read is no failure: the office only repeats its registration of
  // extensions at start.
  return buildId.empty() || platform::WriteFileAtomically(user + "/extensions/buildid", buildId) == 0;
}
