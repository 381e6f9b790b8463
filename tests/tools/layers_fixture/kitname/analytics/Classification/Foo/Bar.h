#pragma once
#include "Utilities/Foo/Foo.h"
