# Where a person clicks in the control window: centres of the controls in window pixels (x y), and areas
# (WxH+X+Y) for comparing parts of screenshots. Read off the window as the toolkit lays it out.
GENERATE=(351 245)
SHOW_LEAVES=(153 245)
PLAY=(118 295)
STOP=(339 295)
RESET=(118 345)
QUIT=(339 345)
RULE1_SUCCESSOR_TEXT=(300 34)
SEED_TEXT=(100 103)
RULE2_SUCCESSOR_TEXT=(300 57)
ITERATIONS_TEXT=(400 222)
ITERATIONS_FIELD_AREA="56x19+372+213"
STATUS_AREA="442x20+8+366"
