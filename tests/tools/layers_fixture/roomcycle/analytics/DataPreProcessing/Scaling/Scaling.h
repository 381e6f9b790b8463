#pragma once
#include "Statistics/Tables/Tables.h"
