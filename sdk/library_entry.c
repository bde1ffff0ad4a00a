/* The library does no work when it is loaded; everything happens between
   NetSDK_Init and NetSDK_CleanUp. This unit only gives the shared library
   a source of its own. */
const int orvu_library_entry = 1;
