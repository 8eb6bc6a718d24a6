#pragma once
// The settings container of the two bigger programs: the container file, the script file
// kept in it, and the settings database on top.
#include "shared/file_mannager.h"
#include "shared/ini_database.h"
#include "shared/mem_ini_file.h"
#include "shared/script_file.h"
#include "shared/settings_status.h"
