/*
 * Checks that vmCPtrListOf keeps append order, looks entries up by index, removes by pointer
 * value, copies out in order and clears. A second Remove of the same pointer answers false, and At
 * past the end answers null.
 */
#include <gtest/gtest.h>

#include "netcore/ptr_list.h"

TEST(PtrList, KeepsInsertionOrderAndRemovesByPayload) {
  int a = 1, b = 2, c = 3;
  vmCPtrListOf<int> list;
  list.Append(&a);
  list.Append(&b);
  list.Append(&c);
  EXPECT_EQ(3, list.Count());
  EXPECT_EQ(&a, list.First());
  EXPECT_EQ(&b, list.At(1));
  EXPECT_TRUE(list.Remove(&b));  // the cursor node from At(1)
  EXPECT_FALSE(list.Remove(&b));
  EXPECT_EQ(&c, list.At(1));
  EXPECT_EQ(nullptr, list.At(2));
  EXPECT_TRUE(list.Remove(&a));
  EXPECT_EQ(&c, list.First());
  list.Append(&a);
  std::vector<int*> seen;
  list.CopyTo(seen);
  EXPECT_EQ((std::vector<int*>{&c, &a}), seen);
  list.Clear();
  EXPECT_EQ(0, list.Count());
  EXPECT_EQ(nullptr, list.First());
}
