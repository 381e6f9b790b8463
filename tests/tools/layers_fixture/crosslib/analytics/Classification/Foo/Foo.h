#pragma once
#include "Utilities/Kit/Kit.h"
