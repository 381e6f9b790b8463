#pragma once
#include "services/svc.h"
#include "Classification/Foo/Foo.h"
