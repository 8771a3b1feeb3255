// morva-stub: the self-extracting program. A copy of it with an archive
// appended unpacks that archive when run.
#include "base/messages.h"
#include "driver/startup.h"
#include "platform/dos.h"

int main(int argc, char** argv) {
    morva::dos.start(argc, argv);
    morva::exit_run(morva::stub_main(argc, argv));
}
