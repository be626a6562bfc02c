#include "CQuorvexApp.h"

int main(int argc, char** argv) {
    CQuorvexApp app(argc, argv);
    app.InitInstance();
    return 0;
}
