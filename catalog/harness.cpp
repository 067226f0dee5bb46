// Forgetting the catalog's heap state between programs of one host image.
#include "catalog/harness.h"

#include "catalog/criteria_stack.h"
#include "catalog/directory_cache.h"

void catalog_forget()
{
    forget_directory_cache();
    forget_rule_stack();
}
