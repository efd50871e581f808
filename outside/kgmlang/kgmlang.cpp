// KgmLang.dll holds resources only: the wave editor loads it as its resource module.
