/*
 * Holds the shared set of account seams, created on first use.
 */
#include "accounts/AccountServices.h"

AccountServices& AccountServices::shared() {
    static AccountServices services;
    return services;
}
