"""Build-time form tools: IFR form packages and the setup data blob."""
