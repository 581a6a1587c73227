#include "app/AppServices.h"

#include "app/RUXOAppDelegateProtocol.h"
#include "platform/ui/Window.h"

AppServices& AppServices::shared() {
    static AppServices s;
    return s;
}

RUXOAppDelegateProtocol* CurrentAppDelegateProtocol() {
    return dynamic_cast<RUXOAppDelegateProtocol*>(ui::Application::sharedApplication().delegate());
}
