#pragma once
#include "Classification/Foo/Foo.h"
