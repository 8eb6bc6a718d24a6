#pragma once
#include <string>
#include <vector>

namespace platform {

// Folder of the running executable, with a trailing '/'. Settings, logs, bitmaps and the
// template live there. K7T_PROGRAM_DIR overrides it (tests lay out a program folder of their own).
std::string ProgramFolder();
// Full path of the running executable.
std::string ProgramPath();
// "$HOME/K7T/": where the system's default data and report folders live.
std::string HomeSystemFolder();
// "$HOME/K7T/DATA/".
std::string HomeDataFolder();

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// Whether `folder` is `container`, or a folder inside it, as the system sees them once they
// exist: trailing separators, "." and ".." and symbolic links make no difference (a link whose
// target is not made yet leads to that target), nor does one folder reached by two paths (a
// file system mounted twice). A relative path is taken from the current folder. False when
// either is empty.
bool IsSameOrInsideFolder(const std::string& folder, const std::string& container);
// Whether the two are one folder, as IsSameOrInsideFolder sees them.
bool IsSameFolder(const std::string& a, const std::string& b);

// File operations return 0 or an errno value.
int CopyFileTo(const std::string& from, const std::string& to, bool overwrite);
// Removes a file (or an empty folder). A removal answered with an error while the name is gone
// all the same (a network file system answers a retried request so) is made: 0. ENOENT when
// the system says there is no such file.
int DeleteFile(const std::string& path);
// Copies a file that must not be lost: refused with EEXIST when `to` exists (also when it
// appears while the copy is made: the copy never replaces it); the copy is on the disk under
// its final name once this returns 0, and no partial copy is left otherwise.
int CopyFileDurably(const std::string& from, const std::string& to);
// Names of the plain files of `folder` whose extension is `extension` (without dot, case
// ignored; an empty one matches names without extension), sorted; hidden files (a leading
// '.') are left out. Empty when the folder cannot be read.
std::vector<std::string> ListFiles(const std::string& folder, const std::string& extension);
// The same into `names`: 0, or the errno of a listing that failed (`names` then empty), so
// that a folder that cannot be read is never taken as one that holds nothing.
int ListFiles(const std::string& folder, const std::string& extension, std::vector<std::string>& names);
// Creates the folder and any missing parents; 0 also when it already exists.
int CreateDirectories(const std::string& path);
// Creates the folder alone (its parent must exist); 0 also when it already exists as a folder.
int CreateDirectory(const std::string& path);

// Renames `from` to `to` in one step unless `to` exists (EEXIST), and brings both folders to the
// disk. 0 or errno. Where the file system has no such rename, a new link and the removal of
// the old name do the same. A rename, link or removal answered with an error is checked
// against what the names hold (device and inode): the new name holding the file the old one
// held, and the old one not, is a move made.
int RenameNoReplace(const std::string& from, const std::string& to);
// Brings the folder entry of `path` (its name in its folder) to the disk. 0 or errno.
int SyncFolderOf(const std::string& path);
// Brings the file at `path` to the disk, whoever wrote it. 0 or errno.
int SyncFile(const std::string& path);
// Renames `from` to `to` in one step, replacing a file of that name, and brings both folders to
// the disk. 0 or errno; a rename answered with an error is checked as RenameNoReplace's is.
int RenameReplacingDurably(const std::string& from, const std::string& to);
// A name for a temporary file in `folder` (with its trailing '/') that no other file has: a
// hidden name made of `name`, so that programs that list the folder pass it by.
std::string HiddenTempName(const std::string& folder, const std::string& name);
// A program's small records about its files are hidden (".NAME<suffix>") so that no listing of
// the files takes them. `folder` (with its trailing '/') + "." + name + suffix.
std::string HiddenRecordPath(const std::string& folder, const std::string& name, const std::string& suffix);
// True when `fileName` is the name of such a record with that suffix.
bool IsHiddenRecord(const std::string& fileName, const std::string& suffix);
// The NAMEs of the records with that suffix in `folder` (regular files only).
std::vector<std::string> RecordedNames(const std::string& folder, const std::string& suffix);
// Removes the files of `folder` (with its trailing '/') named by HiddenTempName for a process
// that no longer runs: what a program killed while writing left behind (every temporary file
// of this unit has such a name). With `nameEnding`, only those whose `name` ends with it.
void RemoveAbandonedTempFiles(const std::string& folder, const std::string& nameEnding = "");
// Moves a file to `to` in one step unless `to` exists (EEXIST, also when one appears while the
// move runs); `to` never holds a partial file. Across file systems the file is copied to a name
// of HiddenTempName beside `to`, brought to the disk, renamed without replacing and only then
// removed from `from` (its folder then on the disk too); when `from` cannot be removed, the copy
// goes again. 0 or errno.
int MoveFileTo(const std::string& from, const std::string& to);

// Writes `bytes` to `path` through a hidden temporary file of a unique name in the same folder that is
// flushed and renamed over the old file, so an interrupted write leaves the old file intact and
// two writes at once never share a temporary file. A path that is a symbolic link updates the
// file the link points to. 0 or errno.
int WriteFileAtomically(const std::string& path, const std::string& bytes);
// The file a symbolic link points to (through every link); any other path as it is.
std::string ResolveLinks(const std::string& path);

}  // namespace platform
