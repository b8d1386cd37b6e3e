// tovaskel-apply in a web page.
#include "app/run.h"
#include "web/host_web.h"

int main() {
    WebHostStart();
    RunProgram();
}
