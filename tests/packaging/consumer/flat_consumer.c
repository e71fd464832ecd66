/* A C program on the installed flat interface: a context is created and
 * destroyed, a destroyed handle is refused, no controller needed. */
#include <stdio.h>

#include <rskavi/rsapi.h>

int main(void) {
  RSHD h = 0;
  if (rs_initialize() != RS_SUCC)
    return 1;
  if (rs_create_context(&h) != RS_SUCC)
    return 1;
  if (rs_destory_context(h) != RS_SUCC)
    return 1;
  if (rs_destory_context(h) != RS_ERR_NO_CONTEXT)
    return 1;
  rs_uninitialize();
  printf("flat_consumer: context %u created and destroyed\n", (unsigned)h);
  return 0;
}
