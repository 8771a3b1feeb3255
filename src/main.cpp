// morva-stub: the self-extracting program. A copy of it with an archive
// appended unpacks that archive when run.
#include "base/messages.h"
#include "driver/startup.h"
#include "platform/host_dos.h"

int main(int argc, char** argv) {
    morva::dos = &morva::host_dos(argc, argv);
    morva::exit_run(morva::stub_main(argc, argv));
}
