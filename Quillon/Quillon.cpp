// placeholder until the driver library lands
