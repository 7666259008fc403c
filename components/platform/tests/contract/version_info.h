/* The version resource of the contract test executable: compiled into it by
   the resource compiler on Windows, and given to the simulated desktop for
   its own program under the sim. Plain C: the resource compiler reads it. */
#pragma once

#define PAVIX_CONTRACT_VERSION_NUMBERS 1, 2, 3, 4
#define PAVIX_CONTRACT_FILE_VERSION "1.2.3.4"
#define PAVIX_CONTRACT_FILE_DESCRIPTION "Pavix platform contract tests"
#define PAVIX_CONTRACT_PRODUCT_NAME "Pavix"
/* U.S. English, Unicode: the block "040904b0". */
#define PAVIX_CONTRACT_LANGUAGE 0x0409
#define PAVIX_CONTRACT_CODE_PAGE 1200
