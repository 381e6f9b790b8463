#pragma once
#include "Classification/Bar/Bar.h"
