#pragma once
#include "services/svc.h"
