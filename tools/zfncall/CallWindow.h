// The moments around a call of an entry's wrapper: a build of zfncall that
// measures what the call takes (tools/heap-measure) gives them a body; in
// zfncall itself they do nothing.
#pragma once

#include <string>

namespace zfncall {

// Just before the wrapper of `fn` is called, and just after it returned.
void callWindowOpens(const std::string& fn);
void callWindowCloses(const std::string& fn);

}  // namespace zfncall
