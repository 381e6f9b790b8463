#pragma once
#include "../../analytics/services/svc.h"
