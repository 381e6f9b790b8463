// Structures of millions of pieces outside the allocator tree (a model's
// JSON document, say) that a call no longer needs, handed to a thread of the
// library that frees them after the call has reported: freed in the call,
// their pieces one by one kept it a second or more past its cancel. The
// thread starts with the first structure handed over and is joined when the
// library is unloaded; what it has not freed by then is freed there.
//
//   auto doc = std::make_unique<Json::Value>(Json::objectValue);
//   ...
//   kibReleaseLater(std::move(doc));
//
// Never for memory of the call's allocators: their nodes are gone once the
// call has returned.
#pragma once

#include <memory>

namespace ZFN_KIB {

// Queues destroy(object) for the thread; runs it at once where the thread or
// the queue cannot be had.
void kibReleaseLaterErased(void* object, void (*destroy)(void*)) noexcept;

template <class T>
void kibReleaseLater(std::unique_ptr<T> object) noexcept {
  if (object == nullptr) return;
  kibReleaseLaterErased(object.release(), [](void* p) { delete static_cast<T*>(p); });
}

}  // namespace ZFN_KIB
