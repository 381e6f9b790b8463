/* The table-store exports from C: CreateTestVedivodO makes a session of its
 * own with the caller's trace and memory callbacks and returns the store's
 * interface object (a C++ object: C code hands it on, here to
 * DeleteTestVedivodO, which ends the store and its session).
 *
 *   test_vedivodo_example
 *
 * Exit 0 when the store was made through the caller's memory callbacks and
 * every block it took was given back. */
#include <stdio.h>
#include <stdlib.h>

typedef struct TestVedivodO TestVedivodO; /* opaque to C */
typedef void (*TraceCallback)(int level, const char* text, const char* file, int line, void* user);
typedef void* (*AllocateCallback)(size_t size, const void* caller, void* user);
typedef void (*DeallocateCallback)(void* block, size_t size, const void* caller, void* user);

TestVedivodO* CreateTestVedivodO(TraceCallback, void*, AllocateCallback, void*, DeallocateCallback, void*);
void DeleteTestVedivodO(TestVedivodO*);

struct Counts {
  long blocks;
  long live;
  long messages;
};

static void* allocate(size_t size, const void* caller, void* user) {
  struct Counts* c = (struct Counts*)user;
  (void)caller;
  ++c->blocks;
  ++c->live;
  return malloc(size);
}

static void deallocate(void* block, size_t size, const void* caller, void* user) {
  struct Counts* c = (struct Counts*)user;
  (void)size;
  (void)caller;
  --c->live;
  free(block);
}

static void trace(int level, const char* text, const char* file, int line, void* user) {
  (void)level;
  (void)text;
  (void)file;
  (void)line;
  ++((struct Counts*)user)->messages;
}

int main(void) {
  struct Counts counts = {0, 0, 0};
  TestVedivodO* store = CreateTestVedivodO(&trace, &counts, &allocate, &counts, &deallocate, &counts);
  if (!store) {
    printf("CreateTestVedivodO failed\n");
    return 1;
  }
  /* A second store on the same thread is refused: a thread has one session. */
  if (CreateTestVedivodO(NULL, NULL, NULL, NULL, NULL, NULL) != NULL) {
    printf("a second store on one thread was made\n");
    return 1;
  }
  DeleteTestVedivodO(store);
  printf("blocks taken through the callbacks: %ld, not given back: %ld\n", counts.blocks, counts.live);
  return counts.blocks > 0 && counts.live == 0 ? 0 : 1;
}
