// The identification library: text helpers, product identity and product version text.
#pragma once

#include "update/U_VigilFct_Identity.h"
#include "update/U_VigilFct_Text.h"
#include "update/U_VigilFct_VersionText.h"
