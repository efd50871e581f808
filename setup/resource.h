// Resource ids of the setup launcher.
#define IDD_SETUP_COMPLETE 101
