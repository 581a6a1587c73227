/*
 * Holds the one shared set of store hooks, created on first use.
 */
#include "store/StoreServices.h"

StoreServices& StoreServices::shared() {
    static StoreServices services;
    return services;
}
