// General utilities of the program, one header per purpose; this one brings them all.
#pragma once

#include "sys/U_DovrelUtils_Files.h"
#include "sys/U_DovrelUtils_Folders.h"
#include "sys/U_DovrelUtils_Probes.h"
#include "sys/U_DovrelUtils_Settings.h"
#include "sys/U_DovrelUtils_SizeText.h"
