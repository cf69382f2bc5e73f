/* A library with none of the plug-in entry points. It links the recorder, so
   the recorder's names are visible through it but are not its own exports. */
void PluginRecord(const char* format, ...);

int NoExportsPluginValue(void)
{
    PluginRecord("Empty called");
    return 7;
}
