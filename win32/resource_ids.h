// Ids of the program's resources, shared by resources.rc and the code.
#pragma once

// The utility's icon; the first icon, so also the program file's.
#define TALONAR_ICON 1
